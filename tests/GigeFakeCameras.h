#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <arv.h>

#include <net/if.h>

// Aravis's GigE Vision fake cameras, started as processes by a program that runs inside the
// namespace of GigeNamespace.h. Nothing is started unless loopback is the only interface, so a
// program run by mistake outside its namespace never sends discovery to a real network.
class GigeFakeCameras
{
public:
    struct Camera
    {
        QString address; // 127.0.0.1, 127.0.0.2
        QString serial;
    };

    // Whether loopback is the only network interface of this process.
    static bool onlyLoopback()
    {
        struct if_nameindex* names = ::if_nameindex();
        int count = 0;
        bool loopback = false;
        for (struct if_nameindex* n = names; n && n->if_index != 0; ++n) {
            ++count;
            loopback = loopback || QLatin1String(n->if_name) == QLatin1String("lo");
        }
        if (names)
            ::if_freenameindex(names);
        return count == 1 && loopback;
    }

    // Starts one fake per camera and waits until discovery finds them all; false with why.
    bool start(const QString& program, const std::vector<Camera>& cameras, QString& why)
    {
        if (!onlyLoopback()) {
            why = QStringLiteral("not in a namespace with loopback alone: no fake camera started");
            return false;
        }
        for (const Camera& camera : cameras) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start(
                program,
                {QStringLiteral("-i"), camera.address, QStringLiteral("-s"), camera.serial});
            if (!process->waitForStarted(5000)) {
                why = QStringLiteral("%1 did not start").arg(program);
                return false;
            }
            processes_.push_back(std::move(process));
        }
        // The fakes answer discovery once their sockets are bound.
        ArvInterface* gv = arv_gv_interface_get_instance();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            arv_interface_update_device_list(gv);
            if (arv_interface_get_n_devices(gv) >= cameras.size())
                return true;
            if (std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        why = QStringLiteral("the fake cameras are not found by discovery");
        return false;
    }

    // Ends the fake camera of that index at once, as a camera unplugged does.
    void kill(std::size_t index)
    {
        if (index < processes_.size()) {
            processes_[index]->kill();
            processes_[index]->waitForFinished(5000);
        }
    }

    ~GigeFakeCameras()
    {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};
