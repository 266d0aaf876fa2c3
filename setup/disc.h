#pragma once
// What the setup and prepare steps call of the disc code: finding, checking and copying a disc image.
#include "setup/copy/disc_copy.h"
#include "setup/disc/disc_identify.h"
#include "setup/disc/disc_locate.h"
#include "setup/copy/disc_manifest.h"
#include "setup/disc/disc_path_check.h"
#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/disc/test_fault.h"
