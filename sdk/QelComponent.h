#pragma once

#include <string>
#include <utility>

#include <QString>

#include "QelRefused.h"
#include "QelTrace.h"

/// What every component instance has: the name the application gives it, and the traced calls.
/// The public members of the components trace and then forward to a protected implementation;
/// the SDK's own components talk to each other through untraced accessors. Without a trace the
/// lines are not made at all: a free run makes some of these calls 20 times a second.
class QelComponent
{
public:
    explicit QelComponent(QString name) : name_(std::move(name)) { }
    virtual ~QelComponent() = default;
    QelComponent(const QelComponent&) = delete;
    QelComponent& operator=(const QelComponent&) = delete;

    const QString& instanceName() const { return name_; }

protected:
    /// Runs f, tracing "Name.member(args)" or "... refused".
    template<class F> void tracedMethod(const char* member, const std::string& args, F&& f)
    {
        if (!qeltrace::enabled()) {
            f();
            return;
        }
        traced(std::string(member) + "(" + args + ")", std::forward<F>(f));
    }

    /// Runs f, which yields an out value, tracing "Name.member() -> value"; the value is written
    /// to out only when the call succeeds.
    template<class T, class F> void tracedOut(const char* member, T& out, F&& f)
    {
        if (!qeltrace::enabled()) {
            out = f();
            return;
        }
        const T v = callOrTrace(std::string(member) + "()", std::forward<F>(f));
        traceLine(std::string(member) + "() -> " + qeltrace::text(v));
        out = v;
    }

    template<class T, class F> void tracedPut(const char* member, const T& value, F&& f)
    {
        if (!qeltrace::enabled()) {
            f();
            return;
        }
        traced(std::string(member) + " = " + qeltrace::text(value), std::forward<F>(f));
    }

    template<class T, class F> T tracedGet(const char* member, F&& f)
    {
        if (!qeltrace::enabled())
            return f();
        const T v = callOrTrace(std::string(member), std::forward<F>(f));
        traceLine(std::string(member) + " -> " + qeltrace::text(v));
        return v;
    }

private:
    template<class F> void traced(const std::string& call, F&& f)
    {
        try {
            f();
        } catch (const CallRefused&) {
            traceLine(call + " refused");
            throw;
        }
        traceLine(call);
    }

    template<class F> auto callOrTrace(const std::string& call, F&& f)
    {
        try {
            return f();
        } catch (const CallRefused&) {
            traceLine(call + " refused");
            throw;
        }
    }

    void traceLine(const std::string& tail) const
    {
        if (qeltrace::enabled())
            qeltrace::write(name_.toStdString() + "." + tail);
    }

    QString name_;
};
