#pragma once
// A navigation host for the camera library's tests: a camera, settings and world axes the test
// sets, navigations made with the operation factory, and a log of the calls it received. The
// base is a parameter so that the recording camera controller (itself a navigation host) shares
// this part.

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Navigation/Operation.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ymrtest {

template <class Base> class RecordingNavigationHostOf : public Base
{
public:
    void CopyCamera(Vireo::CameraPose& out) override
    {
        calls.push_back("CopyCamera");
        out = camera;
    }
    Vireo::Vector3& GetWorldUp(Vireo::Vector3& out) override { return out = worldUp; }
    Vireo::Vector3& GetWorldFront(Vireo::Vector3& out) override { return out = worldFront; }
    void BeginNavigation(int kind, int x, int y) override
    {
        calls.push_back("BeginNavigation(" + std::to_string(kind) + "," + std::to_string(x) + "," +
                        std::to_string(y) + ")");
        std::unique_ptr<Vireo::Operation> op(Vireo::Operation::Create(kind));
        if (op) {
            op->Begin(x, y, this);
            navigations[kind] = std::move(op);
        }
    }
    void EndNavigation(int kind) override
    {
        calls.push_back("EndNavigation(" + std::to_string(kind) + ")");
        navigations.erase(kind);
    }
    Vireo::Operation* FindNavigation(int kind) override
    {
        auto it = navigations.find(kind);
        return it == navigations.end() ? nullptr : it->second.get();
    }
    Vireo::ApplicationParameters* GetApplicationParameters() override { return &params; }
    Vireo::CameraPose* GetCamera() override { return &camera; }
    bool ArePosesSame(const Vireo::CameraPose& a, const Vireo::CameraPose& b) override
    {
        return Vireo::PosesEqual(&a, &b);
    }
    bool IsPoseExcluded(const Vireo::CameraPose& pose) override { return excluded && excluded(pose); }
    void BeginHeightChange(Vireo::CameraPose*) override { calls.push_back("BeginHeightChange"); }

    Vireo::CameraPose camera;
    Vireo::ApplicationParameters params;
    Vireo::Vector3 worldUp{0.0, 0.0, 1.0};
    Vireo::Vector3 worldFront{1.0, 0.0, 0.0};
    std::function<bool(const Vireo::CameraPose&)> excluded;
    std::map<int, std::unique_ptr<Vireo::Operation>> navigations;
    std::vector<std::string> calls;
};

using RecordingNavigationHost = RecordingNavigationHostOf<Vireo::NavigationHost>;

} // namespace ymrtest
