#pragma once
// What the setup and prepare steps call of the disc code: finding, checking and copying a disc image.
#include "setup/disc_copy.h"
#include "setup/disc_identify.h"
#include "setup/disc_locate.h"
#include "setup/disc_manifest.h"
#include "setup/disc_path_check.h"
#include "setup/path_text.h"
#include "setup/setup_error_codes.h"
#include "setup/test_fault.h"
