#include "widgets/TimelineScroll.h"

// The class is header-only; this file gives moc a translation unit.
