// Paths of the files a run writes: where a symbolic link finally points,
// and the name a file that does not exist yet will have once created.
#pragma once

#include <string>

namespace idxsort {

// Follows `path` through symbolic links, as far as they go, also when the
// last one dangles: the name a write to `path` would create or replace.
// Relative link texts are taken from the folder of the link. A link that
// may not be followed (see below) ends the walk there and sets `*refused`
// when `refused` is given.
std::string follow_links(const std::string& path, bool* refused = nullptr);

// Whether the link at `link` may be followed by this run: always, unless it
// lies in a folder that is sticky and writable by everyone (such as /tmp),
// where it is followed only when it belongs to the running user or to the
// folder's owner. Another user's link planted there would otherwise
// redirect a write of this run to a file of its own choosing.
bool link_may_be_followed(const std::string& link);

// The folder part of `path` ("." when it has none) and its last component.
std::string folder_of(const std::string& path);
std::string last_component(const std::string& path);

// The absolute name of `path` with every link followed: links are followed
// in the last component, then the folder is resolved as far as it exists.
std::string resolved_path(const std::string& path);

}  // namespace idxsort
