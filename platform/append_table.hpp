#pragma once
// The appends a terminating signal undoes, as FileSink enters them and the handler
// (undo_interrupted_appends, in platform/sink.hpp) reads them.
//
// Plain values in chunks linked once and never freed, since a POSIX signal handler may use
// nothing that allocates or locks; a chunk is added (outside any handler) when every slot is
// taken, so that there is no limit to how many. An entry is filled
// before its file's first byte is appended and freed only after the instance is complete, so
// the handler never sees an append it need not undo, nor misses one that it must.
//
// `creating`: entered by a thread (with the terminating signals held) that is about to make the
// file or its record; the handler waits for it to be made, or not, rather than miss a file left
// empty or leave a record behind. `completing`: the instance is complete and its record is
// being removed (with the signals held), which the handler waits for. `claimed`: the handler
// is undoing it; its thread no longer touches the record, and waits for the end.

#include <cstdint>
#include <string>

namespace instgen {

struct AppendSlot;

// Entries are made of the sink's own strings, which must outlive them. Each call that finds
// the handler at work (or that it has claimed the entry) waits for the end of the process.

// For a file this thread is about to make, before it is made (with the signals held): then
// created() with its descriptor, or disarm().
AppendSlot* arm_creation(const std::string& path, const std::string& record);
void created(AppendSlot* s, int fd);
// The file of an entry made before its lock: locked now, `size` bytes long.
void now_locked(AppendSlot* s, std::uint64_t size, bool created);
// For a file open and locked, `size` bytes long.
AppendSlot* arm(int fd, std::uint64_t size, bool created, const std::string& path,
                const std::string& record);
// Around the making of the record, with the signals held.
void begin_record(AppendSlot* s) noexcept;
void end_record(AppendSlot* s) noexcept;
// Around the removal of the record of a complete instance, with the signals held; the entry
// is gone after.
void begin_completion(AppendSlot* s) noexcept;
void end_completion(AppendSlot*& s) noexcept;
// The entry gone, the append given up (or cut back) by its own thread.
void disarm(AppendSlot*& s) noexcept;

}  // namespace instgen
