// Who writes a file: a process on a host, told from a later process given the same id by when it
// started. Locks and temporary files carry their writer, so that what a killed writer left can
// be told from what a running one is making, and removed.
#pragma once

#include <string>

namespace korvanel {

struct WriterProcess {
  long long pid = 0;
  std::string host;
  unsigned long long start = 0;  // clock ticks after boot; 0 when unknown
};

// The name of this host, as locks and temporaries record it.
std::string ThisHostName();

// This process.
WriterProcess ThisWriter();

// Whether the writer may still write. One of another host cannot be checked and counts as
// running; on this host its process must exist, must not have ended (a zombie, ended but not yet
// reaped by its parent, writes nothing any more) and must have started when the writer did.
bool WriterRuns(const WriterProcess& writer);

// The mkstemp template of a temporary beside its target in `folder` (empty or ending in '/'):
// `stem` then "HOST-PID-START-XXXXXX". A name the file system cannot hold gets a shorter stem
// that every clean-up knows too.
std::string WriterTemporaryTemplate(const std::string& folder, const std::string& stem);

// Removes the temporaries of `stem` in `folder` (as the template names them) that this host's
// writers left and that no running writer owns; returns how many. Any other file stays.
int RemoveOrphanedTemporaries(const std::string& folder, const std::string& stem);

}  // namespace korvanel
