// placeholder while the frame tests settle
#include <gtest/gtest.h>
