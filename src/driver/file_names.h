// File naming: index files with or without ".idx", the names derived from
// the first index file, the style file along INDEXSTYLE, and the check
// that no file to be written is also a file to be read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace idxsort {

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
IndexName open_index_file(const std::string& name, std::FILE*& stream);

// Finds and opens the style file `name`: a bare name along the directories
// of INDEXSTYLE (separated by ';' or ':') when it is set, else as given; a
// name with a '/' always as given. Sets `style_name` to the path opened.
// Fatal when not found.
std::FILE* open_style_file(const std::string& name, std::string& style_name);

// Opens a regular, readable file (not a directory); null on failure.
std::FILE* open_for_reading(const std::string& path);

// Fatal "Output file %s would overwrite %s.\n" when `written` names the same
// file as one of `others` (the first such in order).
void check_no_clash(const std::string& written, const std::vector<std::string>& others);

}  // namespace idxsort
