/*
 * Turns each service callback into one text line appended to `lines`. The message-box and dialog
 * hooks run only after their line is added, so whatever they trigger is listed after it.
 */
#include "CallLog.h"

#include <QDialog>
#include <QRegularExpression>

CallLog::CallLog()
{
    services.onTrace = [this](std::string_view line) {
        lines << QString::fromUtf8(line.data(), qsizetype(line.size()));
    };
    services.onMessageBox = [this](const MsgBoxRequest& r) {
        lines << QStringLiteral("MsgBox(\"%1\", %2, \"%3\")")
                     .arg(r.text, r.icon == MsgIcon::Exclamation ? "Exclamation" : "NoIcon",
                          r.title);
        if (onMessageBox)
            onMessageBox();
    };
    services.onModal = [this](QDialog& dialog) {
        lines << QStringLiteral("ShowModal(\"%1\")").arg(dialog.windowTitle());
        if (onDialog)
            onDialog(dialog);
        // Zero is QDialog::Rejected, so the caller sees a dismissed dialog whatever onDialog did.
        return 0;
    };
    services.onSleep = [this](qint32 ms) {
        lines << QStringLiteral("Sleep(%1)").arg(ms);
    };
}

CallLog::~CallLog() = default;

QStringList CallLog::calls() const
{
    // The closing \b makes the property name end there: QelDisplayEx1.Left is dropped,
    // QelDisplayEx1.LeftMargin would stay.
    static const QRegularExpression container(
        QStringLiteral(R"(^QelDisplayEx\d\.(Left|Top|Width|Height)\b)"));
    QStringList out;
    for (const QString& l : lines)
        if (!container.match(l).hasMatch())
            out << l;
    return out;
}

QStringList CallLog::messageBoxes() const
{
    return lines.filter(QRegularExpression(QStringLiteral("^MsgBox\\(")));
}
