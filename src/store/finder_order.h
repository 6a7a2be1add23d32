// Names ordered as a file manager orders them: letter case ignored, runs of
// digits compared by value, in the user's language.
#pragma once

#include <QCollator>

QCollator finderCollator();
