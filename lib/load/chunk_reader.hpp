#pragma once
// The content of a source as chunks of whole lines, read ahead on threads of their own, and
// the same chunks as one byte source again for the lines the loader reads one by one.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <instgen/source.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/threads.hpp"

namespace instgen::loading {

// Room after a chunk's bytes: the parser reads eight bytes at a time and may look past the
// end, where a NUL stops it.
inline constexpr std::size_t chunk_pad = 16;

struct Chunk {
  char* buf = nullptr;             // cap bytes of the queue's one block, or the content in place
  std::size_t begin = 0, len = 0;  // the chunk is buf[begin, begin + len)
  bool in_place = false;           // buf is the source's own content: read, never written
  char* data() { return buf + begin; }
};

// The content of a source as chunks, read ahead into a fixed set of buffers: each chunk ends
// at a line end, except where a line is longer than a line may be and at the end of the
// content. Content the source holds in memory (a plain file mapped) is cut in place, as the
// chunks are asked for; a plain file that cannot be mapped is read by several threads at
// once, each taking the lines that start in its own span of the file; anything else by one
// thread, which also decompresses.
class ChunkQueue {
 public:
  // Chunks of about `chunk` bytes in `buffers` buffers (and one more per reader), read by up
  // to `readers` threads where the source can be read at any position, by one otherwise.
  // Throws std::system_error when no thread can be started: nothing is read then.
  ChunkQueue(ByteSource& src, std::size_t chunk, std::size_t buffers, unsigned readers);
  ~ChunkQueue();
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  // The next chunk, in order; nullptr at the end of the content, after which error() tells
  // whether reading failed.
  Chunk* next();
  // Gives a chunk's buffer back, to be read into again.
  void release(Chunk* c);
  std::exception_ptr error();
  // Bytes the whole content probably holds, 0 when unknown; known once a chunk has arrived.
  std::uint64_t size_hint();
  // Whether the source is read by position, which leaves it where it was: it can then be
  // read from there again, without this queue.
  bool by_position() const { return by_position_; }

 private:
  // A free buffer and the number of the chunk to put in it; false when there is nothing more
  // to read.
  bool claim(Chunk*& c, std::uint64_t& k);
  void publish(std::uint64_t k, Chunk* c, bool last, std::exception_ptr err,
               std::uint64_t hint = 0);
  // The next chunk of content held in memory, cut on the calling thread.
  Chunk* cut_in_place();
  // The one reader of a source read in order.
  void read_stream();
  // One of the readers of a source read by position.
  void read_spans();
  std::size_t fill(char* b, std::size_t n, std::uint64_t offset);
  // Span k is bytes [k * chunk, (k + 1) * chunk) of the content; its chunk is the lines that
  // start in it, the last one read to its end. True when the content ends with this chunk.
  bool cut_span(std::uint64_t k, Chunk& c);

  ByteSource& src_;
  std::size_t chunk_, cap_;
  std::span<const char> whole_;  // content held in memory, cut in place; empty otherwise
  std::uint64_t cut_at_ = 0;     // where its next chunk starts
  std::unique_ptr<char[]> tail_;  // the copy, with room after it, of a chunk the parser may not read in place
  std::unique_ptr<char[]> block_;
  std::vector<std::unique_ptr<Chunk>> all_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Chunk*> free_;
  std::map<std::uint64_t, Chunk*> ready_;  // by number, as read
  std::uint64_t claimed_ = 0, next_out_ = 0;
  std::uint64_t end_ = ~std::uint64_t{0};  // the number after the last chunk, once known
  bool stop_ = false;
  std::uint64_t error_at_ = ~std::uint64_t{0};
  std::exception_ptr error_;
  std::uint64_t hint_ = 0;
  bool by_position_ = false;
  ThreadGroup threads_;
};

// The chunks as one byte source again, for the lines read one by one: the header and the
// weights, and everything from a chunk the parallel part could not take.
class ChunkSource : public ByteSource {
 public:
  explicit ChunkSource(ChunkQueue& q) : q_(q) {}
  ~ChunkSource() override;

  std::size_t read(char* buf, std::size_t n) override;

  // What is left of the current chunk, with `before` (bytes read ahead from it) put back in
  // front: the first chunk of the parallel part. nullptr when the content has ended, and
  // `before` is all there is left.
  Chunk* take_rest(std::string_view before);

  // Hands out these chunks, in this order, before any further one.
  void replay(std::deque<Chunk*> chunks) { replay_ = std::move(chunks); }

 private:
  ChunkQueue& q_;
  Chunk* cur_ = nullptr;
  std::size_t pos_ = 0;
  std::deque<Chunk*> replay_;
};

}  // namespace instgen::loading
