#pragma once

#include <functional>

class QDialog;

// Shows a dialog modally and returns when its window has closed. Goes through the services in
// effect (platform/Services.h), whose onModal hook lets tests drive the dialog's widgets directly,
// without a nested event loop.
int showModal(QDialog& dialog);

using ModalHandler = std::function<int(QDialog&)>;
