#pragma once
// The generated widgets of the main window (Ui::TForm1), for code outside this library
// that reaches into the form, such as the tests.

#include "ui_tform1.h"
