#include "driver/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/paths.h"

namespace idxsort {

namespace {

bool is_directory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool readable_file(const std::string& path) {
  struct stat st;
  return access(path.c_str(), R_OK) == 0 && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The stem of an index file name, and whether the name has an extension:
// a last dot that is not the first character and not followed by '/'.
IndexName split_index_name(const std::string& name, bool& has_extension) {
  size_t dot = name.rfind('.');
  has_extension = dot != std::string::npos && dot != 0 && !(dot + 1 < name.size() && name[dot + 1] == '/');
  return {has_extension ? name.substr(0, dot) : name, name};
}

// Tries `name`, then (without an extension) the name with ".idx"; `try_name`
// says whether a candidate can be used.
template <class TryName>
IndexName resolve_index_name(const std::string& name, TryName try_name) {
  bool has_extension = false;
  IndexName result = split_index_name(name, has_extension);
  if (try_name(result.input_name)) return result;
  if (has_extension) fatal_error(format_message("Input index file %s not found.\n", {name}));
  result.input_name = result.base_name + ".idx";
  if (try_name(result.input_name)) return result;
  fatal_error(format_message("Couldn't find input index file %s nor %s.\n", {result.base_name, result.input_name}));
}

// Identity of a file for the clash check: device and inode when it exists,
// else its resolved path.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;

  bool operator==(const FileIdentity& o) const {
    if (exists != o.exists) return false;
    return exists ? dev == o.dev && ino == o.ino : path == o.path;
  }
};

FileIdentity identify(const CheckedFile& file) {
  FileIdentity id;
  struct stat st;
  if (file.standard_input ? fstat(STDIN_FILENO, &st) == 0 : stat(file.name.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  id.path = resolved_path(file.name);
  return id;
}

}  // namespace

UniqueFile open_for_reading(const std::string& path) {
  UniqueFile f(std::fopen(path.c_str(), "rb"));
  if (f && is_directory(fileno(f.get()))) f.reset();
  return f;
}

std::string check_index_name(const std::string& name) { return resolve_index_name(name, readable_file).input_name; }

IndexName open_index_file(const std::string& name, UniqueFile& stream) {
  stream.reset();
  return resolve_index_name(name, [&](const std::string& candidate) {
    stream = open_for_reading(candidate);
    return stream != nullptr;
  });
}

UniqueFile open_style_file(const std::string& name, std::string& style_name) {
  const char* env = std::getenv("INDEXSTYLE");
  // A name with a directory in it is a path of its own, never searched.
  if (!env || name.find('/') != std::string::npos) {
    style_name = name;
    if (UniqueFile f = open_for_reading(style_name)) return f;
  } else {
    // The directories are separated by ';' or ':'; an empty one is the root.
    std::string_view dirs = env;
    size_t pos = 0;
    while (pos < dirs.size()) {
      size_t end = dirs.find_first_of(";:", pos);
      if (end == std::string_view::npos) end = dirs.size();
      style_name = std::string(dirs.substr(pos, end - pos)) + "/" + name;
      if (UniqueFile f = open_for_reading(style_name)) return f;
      pos = end + 1;
    }
  }
  fatal_error(format_message("Index style file %s not found\n", {name}));
}

void check_no_clash(const std::string& written, const std::vector<CheckedFile>& others) {
  // A device (/dev/null, a terminal) holds no file that writing could lose.
  struct stat st;
  if (stat(written.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) return;
  FileIdentity target = identify({written});
  for (const auto& other : others)
    if (identify(other) == target)
      fatal_error(format_message("Output file %s would overwrite %s.\n", {written, other.name}));
}

}  // namespace idxsort
