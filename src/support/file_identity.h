// What a file that replaces another takes of it, so that to its users it
// is the same file with a new text.
#pragma once

#include <sys/stat.h>

#include "support/output_path.h"

namespace tarnik::support {

// Gives the open file `to`, whose status is `own`, the owner, group,
// extended attributes (its ACL among them), file flags and mode of the
// regular file `old` reached; false where it cannot, or where `old` must
// stay the same file (it has more names than one, or is a mount point): it
// is then written in place.
bool takeIdentity(const OutputPath& old, int to, const struct stat& own);

}  // namespace tarnik::support
