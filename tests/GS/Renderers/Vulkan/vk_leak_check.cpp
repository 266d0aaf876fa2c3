// Linked into every test program that opens the Vulkan device (the default renderer).
#if defined(__SANITIZE_ADDRESS__)
#define QOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_LEAK_CHECKED 1
#endif
#endif

#ifdef QOR_LEAK_CHECKED
// The CPU driver keeps allocations past its unload, where the leak checker can no longer name the module
// that made them; memory errors are still caught.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
#endif
