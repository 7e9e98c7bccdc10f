// A folder of a benchmark's own for the files it writes, made at first use
// and removed with everything in it when the program ends.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

// The folder "skylumen-bench-<name>-<process id>" in the temporary folder.
inline const std::string &getBenchFolder(const char *name) {
  struct Folder {
    std::string path;
    explicit Folder(const char *n) {
      path = (std::filesystem::temp_directory_path() /
              ("skylumen-bench-" + std::string(n) + "-" + std::to_string(getpid())))
                 .string();
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder(name);
  return folder.path;
}
