// Scanning and indexing.
#include "store/store.h"

void Store::scheduleRescan()
{
}

void Store::restartWatching()
{
}

void Store::scan()
{
}

int Store::rescanSensitive()
{
    return 0;
}
