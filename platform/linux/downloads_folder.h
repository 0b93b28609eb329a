#pragma once
// Forwards to the host-neutral header; goes once no file includes it.
#include "platform/downloads_folder.h"
