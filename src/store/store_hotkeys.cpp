// Global hot keys that follow the settings.
#include "store/store.h"

void Store::applyHotkeySetting()
{
}
