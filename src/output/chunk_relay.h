// The chunks of an index written side by side, between the threads that
// format them and the calling thread that writes them out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace idxsort {

// The chunks of one index between the threads that format them and the
// calling thread that writes them: taken in order, written in order, and
// never more than `ahead` of them formatted but not yet written. Once a
// thread fails, no chunk is taken any more and nobody waits.
class ChunkRelay {
 public:
  static constexpr size_t kNone = SIZE_MAX;
  ChunkRelay(size_t chunks, size_t ahead) : formatted_(chunks, 0), ahead_(ahead) {}

  enum class Step { kWrite, kFormat, kDone };
  // For the calling thread: write the chunk due once it is formatted, else
  // format the next one when the window allows, else wait for the chunk
  // due. kDone when all are written or a thread failed.
  Step next_for_writer(size_t& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (failed_ || written_ == formatted_.size()) return Step::kDone;
      if (formatted_[written_]) {
        chunk = written_;
        return Step::kWrite;
      }
      if (may_take()) {
        chunk = take();
        return Step::kFormat;
      }
      writer_may_go_.wait(lock);
    }
  }
  // The chunk due is written: the window lets one more chunk be taken.
  void written() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++written_;
    }
    formatter_may_go_.notify_one();
  }
  // For the other threads: the next chunk to format, once the window
  // allows; kNone when all are taken or a thread failed.
  size_t next_for_formatter() {
    std::unique_lock<std::mutex> lock(mutex_);
    formatter_may_go_.wait(lock, [this] { return failed_ || taken_ == formatted_.size() || may_take(); });
    return failed_ || taken_ == formatted_.size() ? kNone : take();
  }
  void formatted(size_t chunk) {
    bool due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      formatted_[chunk] = 1;
      due = chunk == written_;
    }
    // Only the chunk due lets the writer go on; a later one waits for it.
    if (due) writer_may_go_.notify_one();
  }
  void fail() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
    writer_may_go_.notify_all();
    formatter_may_go_.notify_all();
  }

 private:
  bool may_take() const { return taken_ < formatted_.size() && taken_ < written_ + ahead_; }
  // REQUIRES: may_take(), the mutex held.
  size_t take() {
    size_t chunk = taken_++;
    // The last chunk taken: every formatter still waiting ends.
    if (taken_ == formatted_.size()) formatter_may_go_.notify_all();
    return chunk;
  }

  // Each thread waits for one thing only, and is woken only when it may
  // go on: with many threads, waking all of them at every step would cost
  // more than formatting.
  std::mutex mutex_;
  std::condition_variable writer_may_go_;
  std::condition_variable formatter_may_go_;
  std::vector<char> formatted_;
  size_t ahead_;
  size_t taken_ = 0;
  size_t written_ = 0;
  bool failed_ = false;
};

}  // namespace idxsort
