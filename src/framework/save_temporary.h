// The temporary file a project save writes before it renames it over the project. Its name says
// whose it is, ".house.kpf.korvanel-save-HOST-PID-START-XXXXXX" beside "house.kpf", so that one
// left by a save that was killed can be told from one being written and removed later.
#pragma once

#include <string>

namespace korvanel {

// The mkstemp template for a save of `target` by this process.
std::string SaveTemporaryTemplate(const std::string& target);

// Removes the save temporaries of `projectPath` made on this host by writers that are gone;
// returns how many. Those of running writers, and any other file, stay.
int RemoveStaleSaveTemporaries(const std::string& projectPath);

}  // namespace korvanel
