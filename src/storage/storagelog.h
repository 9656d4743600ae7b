#pragma once
// Logging category of the storage layer (settings files, preferences).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStorage)
