#pragma once

#include <functional>

class QDialog;

// Shows a dialog modally and returns when its window has closed. Tests replace the showing with a
// handler that drives the dialog's widgets directly, without a nested event loop.
int showModal(QDialog& dialog);

using ModalHandler = std::function<int(QDialog&)>;
// An empty handler restores the real modal showing.
void setModalHandler(ModalHandler handler);
