// The poll loop: how this process learns what the other one changed.
#include "store/store.h"

void Store::pollOnce()
{
}
