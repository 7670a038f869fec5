// File naming: index files with or without ".idx", the names derived from
// the first index file, the style file along INDEXSTYLE, and the check
// that no file to be written is also a file to be read.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace idxsort {

// An open stream that is closed when its owner ends, on every path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// An index file name resolved to a readable file.
struct IndexName {
  std::string base_name;   // the name without its extension
  std::string input_name;  // the name as given, or with ".idx" appended
};

// Resolves `name` (the name itself, or, without an extension, the name with
// ".idx") and checks that it can be read. Returns the name that resolved.
// Fatal when no file is found.
std::string check_index_name(const std::string& name);

// Resolves and opens `name` for reading; fatal as check_index_name.
IndexName open_index_file(const std::string& name, UniqueFile& stream);

// Finds and opens the style file `name`: a bare name along the directories
// of INDEXSTYLE (separated by ';' or ':') when it is set, else as given; a
// name with a '/' always as given. Sets `style_name` to the path opened.
// Fatal when not found.
UniqueFile open_style_file(const std::string& name, std::string& style_name);

// Opens a regular, readable file (not a directory); null on failure.
UniqueFile open_for_reading(const std::string& path);

// A file of the clash check, under its name in messages. Standard input is
// compared by what its descriptor is open on.
struct CheckedFile {
  std::string name;
  bool standard_input = false;
};

// Fatal "Output file %s would overwrite %s.\n" when `written` names the same
// file as one of `others` (the first such in order). A file that exists is
// known by its device and inode, one that does not yet by its resolved path
// (links followed as far as they go, also a dangling last one). A
// character or block device never clashes.
void check_no_clash(const std::string& written, const std::vector<CheckedFile>& others);

}  // namespace idxsort
