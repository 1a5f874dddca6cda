// Inside the platform layer: the regions in which a thread must not be stopped or killed
// because it holds one of the layer's internal locks. A suspend or kill that arrives inside
// such a region is noted and taken when the outermost region ends.
#pragma once

namespace velmar::detail {

void defer_enter();
void defer_leave();

struct DeferRegion {
    DeferRegion() { defer_enter(); }
    ~DeferRegion() { defer_leave(); }
    DeferRegion(const DeferRegion&) = delete;
    DeferRegion& operator=(const DeferRegion&) = delete;
};

}  // namespace velmar::detail
