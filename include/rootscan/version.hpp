#pragma once

// The version of rootscan these headers belong to, for checks at compile
// time: #if ROOTSCAN_VERSION_MAJOR == 0 && ROOTSCAN_VERSION_MINOR < 4.
// The build refuses to configure when these differ from its own version.
#define ROOTSCAN_VERSION_MAJOR 0
#define ROOTSCAN_VERSION_MINOR 5
#define ROOTSCAN_VERSION_PATCH 0
