# The object cache and the task manager under load, built with
# ThreadSanitizer. Only the sources these tests need are instrumented.
find_package(Threads REQUIRED)
dn_sanitized_tests(framework_runtime_tsan
  LABEL framework
  SANITIZE thread
  SOURCES
    tests/tsan/CdnRuntimeLoadTsanTest.cpp
    CdnCacheManager.cpp
    CdnSystemInfo.cpp
    CdnTaskManager.cpp
    CdnThreadCreator.cpp
  DEPS Threads::Threads
  ENV TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1)
