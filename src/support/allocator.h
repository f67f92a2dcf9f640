// The memory allocator's settings of the program, made once at its start;
// whatever measures the program's stages as the program runs them makes
// them too.
#pragma once

namespace tarnik::support {

void setUpAllocator();

}  // namespace tarnik::support
