// Counting threads made with CreateThread.
#include "system/CountingThreads.h"

namespace {

DWORD WINAPI CountingThread(LPVOID pool) {
  static_cast<CountingPool*>(pool)->Work();
  return 0;
}

} // namespace

// The thread works on the caller's pool itself, so the pool must outlive it; null means no thread
// was made.
void* SystemThreads::StartCounting(CountingPool& pool) noexcept {
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, CountingThread, &pool, 0, &id);
  if (thread && priority_ != THREAD_PRIORITY_NORMAL) SetThreadPriority(thread, priority_);
  return thread;
}

// Closes the handle too, so each one is joined only once.
void SystemThreads::Join(void* thread) noexcept {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

int ProcessorsBeside(int most) noexcept {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  // With 8 processors and `most` 4, 7 others give 4; a single processor gives 0.
  const int others = static_cast<int>(system.dwNumberOfProcessors) - 1;
  return others < 0 ? 0 : others > most ? most : others;
}
