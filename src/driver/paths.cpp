/*
 * Finds the name that a write to a path would really touch. follow_links walks the last component
 * link by link, asking link_may_be_followed before each step and read_link for the text.
 * resolved_path takes the end of that walk and has realpath resolve only the folder, so the file
 * itself need not exist yet.
 */
#include "driver/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace idxsort {

namespace {

// More links in a row than this are taken for a loop.
constexpr int kMaxLinks = 40;

bool read_link(const std::string& path, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long text without an error, so a full buffer may hold only part of it: 256
    // bytes returned into 256 means another try with 512.
    if (static_cast<size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_component(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool link_may_be_followed(const std::string& link) {
  struct stat st;
  if (lstat(link.c_str(), &st) != 0) return false;
  struct stat folder;
  if (stat(folder_of(link).c_str(), &folder) != 0) return false;
  // Both bits are needed to go on to the owner check: a folder of mode 1777 does, one of 0755 or
  // 1755 returns here.
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return st.st_uid == geteuid() || st.st_uid == folder.st_uid;
}

std::string follow_links(const std::string& path, bool* refused) {
  std::string current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (!link_may_be_followed(current)) {
      if (refused) *refused = true;
      break;
    }
    std::string text;
    if (!read_link(current, text) || text.empty()) break;
    // In "a/b" the text "c" gives "a/c", while "/c" replaces the whole path.
    if (text[0] == '/' || current.find('/') == std::string::npos)
      current = text;
    else
      current = folder_of(current).append(1, '/').append(text);
  }
  return current;
}

std::string resolved_path(const std::string& path) {
  std::string target = follow_links(path);
  std::string folder = folder_of(target);
  char resolved[PATH_MAX];
  std::string base = realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  // The root becomes empty here, so that a file in it is "/x" and not "//x".
  return (base == "/" ? "" : base) + "/" + last_component(target);
}

}  // namespace idxsort
