// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "ClapHost.h"
#include "FloatingPointMode.h"

// The loader's CLAP host as the tests use it: a step that fails, or an
// answer the plug-in refuses, fails the calling test.
using loader::ClapEventList;

class ClapModule : public loader::ClapModule {
public:
    explicit ClapModule(const std::string& path) : loader::ClapModule(path)
    {
        if (!error().empty()) ADD_FAILURE() << error();
    }
};

class ClapInstance : public loader::ClapInstance {
public:
    explicit ClapInstance(const loader::ClapModule& module) : loader::ClapInstance(module)
    {
        if (!error().empty()) ADD_FAILURE() << error();
    }

    double value(clap_id id) const
    {
        double result = -1.0;
        EXPECT_TRUE(loader::ClapInstance::value(id, result)) << "parameter " << id;
        return result;
    }
    std::string text(clap_id id, double value) const
    {
        std::string result;
        EXPECT_TRUE(loader::ClapInstance::text(id, value, result)) << "parameter " << id;
        return result;
    }
};
