#include "window/menu_commands.h"

#include "core/shot_file.h"
#include "store/store.h"

namespace menu_commands {
MenuState stateOf(const Store &store, bool updatesConfigured)
{
    MenuState state;
    state.checkForUpdates = updatesConfigured;
    state.editLastRecording = store.lastRecordingURL().has_value();
    state.quickLook = !store.selection().isEmpty();
    // The query as typed: blanks alone still count as a search to save.
    state.saveThisSearch = !store.query().isEmpty();
    // Counted once per change of the selection or of the list, whoever asks.
    const bool selectedVisible = store.selectionSummary().shown > 0;
    state.fileToLibrary = selectedVisible;
    state.pinToScreen = selectedVisible;
    state.moveToTrash = selectedVisible;
    state.copyRecognizedText = store.focused().has_value();
    return state;
}

QString importNameFilter()
{
    QStringList extensions(shot_file::imageTypes().begin(), shot_file::imageTypes().end());
    extensions.sort();
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace menu_commands
