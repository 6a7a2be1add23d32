#include "app/headless_scan.h"

#include <cstdio>

#include "app/role.h"
#include "app/scan_report.h"
#include "store/console_text.h"
#include "store/store.h"

namespace headless_scan {

int run(const QStringList &arguments, StoreDependencies dependencies)
{
    // As a background worker the store scans, re-checks sensitive text and
    // reloads while it starts.
    const std::unique_ptr<Store> store = Store::createOrExit(std::move(dependencies));
    const bool verbose = hasArgument(arguments, "--verbose");
    const int hashed = store->hashAllPending(verbose);
    const int sensitive = store->rescanSensitive();
    for (const QString &line : scan_report::lines(store->shots(), store->inboxCount(), hashed, sensitive))
        console_text::printLine(line);
    std::fflush(stdout);
    return 0;
}

} // namespace headless_scan
