// The system's threads for a counting pool (core/layout/CountingPool.h), at the priority the
// caller wants for them, and how many the processors beside the calling thread can run.
#pragma once
#include <windows.h>

#include "core/layout/CountingPool.h"

class SystemThreads final : public ThreadStarter {
public:
  explicit SystemThreads(int priority) noexcept : priority_(priority) {}
  void* StartCounting(CountingPool& pool) noexcept override;
  void Join(void* thread) noexcept override;

private:
  int priority_; // THREAD_PRIORITY_*
};

// The processors other than the calling thread's, at most `most`.
int ProcessorsBeside(int most) noexcept;
