// SPDX-License-Identifier: MIT
// The process's application for the frame tests: it makes the QApplication (offscreen) whose
// notify stops exceptions; each test nests its own program-like application inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/appfw/application.h"

namespace {

class FramesEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "platform_appfw_test";
        static char* argv[] = {name, nullptr};
        m_registry = std::make_unique<QTemporaryDir>();
        qputenv("QUILLMAP_REGISTRY_DIR", m_registry->path().toUtf8());
        m_host = std::make_unique<plat::appfw::Application>(argc, argv, QStringLiteral("Host"));
    }
    void TearDown() override
    {
        m_host.reset();
        m_registry.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_registry;
    std::unique_ptr<plat::appfw::Application> m_host;
};

[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new FramesEnvironment);

} // namespace
