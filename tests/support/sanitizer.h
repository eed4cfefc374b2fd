// sanitizer.h: marks a build with the address sanitizer, whose own allocator serves the heap and whose
// instrumented code runs several times slower.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_TEST_ASAN 1
#endif
#endif
