#include "kernel_test_host.h"
#include <gtest/gtest.h>
