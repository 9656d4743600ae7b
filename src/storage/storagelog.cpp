/*
 * Storage log category; debug and info messages are off by default.
 */
#include "storagelog.h"

Q_LOGGING_CATEGORY(lcStorage, "zr58.storage", QtWarningMsg)
