#pragma once

#include <QString>

class QObject;
class Router;

// The administrators' developer view shown inside the about page: its QML
// view and a maker of its state. The app implements it and registers it.
class DeveloperView
{
public:
    virtual ~DeveloperView() = default;
    virtual QString view() const = 0;
    // Parented to the given object.
    virtual QObject *makeState(Router *router, QObject *parent) = 0;
};
