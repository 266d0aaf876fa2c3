/*
 * Holds the out-of-line definition of the settings store's virtual destructor.
 */
#include "common/SettingsInterface.h"

SettingsInterface::~SettingsInterface() = default;
