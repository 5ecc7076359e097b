// A numeric locale whose decimal separator is a comma, the locale that trips printf and scanf in
// a program that adopts the user's settings. Installed locales are tried first; without one, a
// German locale is compiled into a temporary folder when the locale sources are there.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace korvanel::test {

// Sets LC_NUMERIC to a comma locale for its lifetime; active() is false when none could be had.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
      if (Use(name)) return;
    }
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) return;
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return;
    folder_.emplace("korvanel-locale");
    if (!folder_->made()) return;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder_->File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) > 1) return;  // 1 only warns
    setenv("LOCPATH", folder_->path().c_str(), 1);
    Use("de_DE.UTF-8");
  }
  // The folder goes after the locale made from it is no longer in use.
  ~CommaLocale() {
    setlocale(LC_NUMERIC, "C");
    if (folder_ && folder_->made()) unsetenv("LOCPATH");
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  bool Use(const char* name) {
    if (setlocale(LC_NUMERIC, name) == nullptr) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%g", 1.5);
    active_ = std::strcmp(text, "1,5") == 0;
    if (!active_) setlocale(LC_NUMERIC, "C");
    return active_;
  }

  bool active_ = false;
  std::optional<TempDir> folder_;  // made only to compile a locale
};

}  // namespace korvanel::test
