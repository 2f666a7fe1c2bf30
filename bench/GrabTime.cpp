// The grab-time box written as in free run: a new text of the same width, then the window's
// pending paint, against a plain QLineEdit's setText in the same window.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "ViewPair.h"
#include "platform/GrabTimeBox.h"

namespace bench {
namespace {

// Grab times as a free run shows them: the same width, one digit or two changing.
const QString kTimes[] = {QStringLiteral("16.67ms"), QStringLiteral("16.68ms"),
                          QStringLiteral("16.71ms"), QStringLiteral("17.02ms")};

// Box: QLineEdit or GrabTimeBox; write(box, text) gives it a text.
template<class Box, class Write> void writeTimes(benchmark::State& state, Write write)
{
    // The main window's box: 1335 x 315 twips at 15 twips a pixel, right-aligned, with the
    // focus on a button as in free run.
    QWidget window;
    window.resize(300, 80);
    auto* button = new QPushButton(QStringLiteral("Stop"), &window);
    button->setGeometry(110, 12, 81, 29);
    auto* box = new Box(&window);
    box->setGeometry(8, 16, 89, 21);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    window.show();
    button->setFocus();
    QCoreApplication::processEvents();
    PaintCounter paints;
    box->installEventFilter(&paints);
    std::size_t i = 0;
    write(*box, kTimes[i++]);
    QCoreApplication::sendPostedEvents();
    if (paints.count != 1) {
        state.SkipWithError("a new text did not lead to one paint of the box");
        return;
    }
    for (auto _ : state) {
        write(*box, kTimes[i++ % std::size(kTimes)]);
        QCoreApplication::sendPostedEvents();
    }
    box->removeEventFilter(&paints);
}

void showText(benchmark::State& state)
{
    writeTimes<GrabTimeBox>(state, [](GrabTimeBox& box, const QString& t) { box.showText(t); });
}

void setText(benchmark::State& state)
{
    writeTimes<QLineEdit>(state, [](QLineEdit& box, const QString& t) { box.setText(t); });
}

} // namespace

void registerGrabTimeBenchmarks()
{
    add("ui/grabTime/showText", showText);
    add("ui/grabTime/QLineEdit-setText", setText);
    ratioTable().add({"Grab-time box", "ui/grabTime/showText", "ui/grabTime/QLineEdit-setText", 0,
                      "a new time of the same width and its paint, against setText"});
}

} // namespace bench
