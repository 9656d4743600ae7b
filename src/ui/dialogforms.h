#pragma once
// The generated widgets of the three dialogs, for code outside this library.

#include "ui_tfrmchangepassword.h"
#include "ui_tfrmedittrpoint.h"
#include "ui_tfrmenterpassword.h"
