#pragma once
// The bases of the host's script classes (namespace qvne::js). A wrapper is a QObject that the
// script engine sees through its properties and slots; it knows the engine it was handed to
// (setEngine), else the one calling it (QScriptable).
//
// ObjectWrapperWithParameterizedScriptCtor adds the conversions of "T*" (registerPointerType):
// to script, a pointer gets the engine and is wrapped with automatic ownership (the engine deletes
// a wrapper without parent), reusing an existing script object; from script, the value's QObject
// cast to T (null for anything else). ObjectWrapperWithScriptCtor adds the class object: a
// constructor function carrying T's meta-object, so scripts read T's enumerators from it.

#include <QObject>
#include <QPointer>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptable>

namespace qvne::js {

template <typename T, typename Base> class ObjectWrapper : public Base, public virtual QScriptable
{
public:
    using Base::Base;

    virtual QScriptEngine* engine() const { return m_engine ? m_engine.data() : QScriptable::engine(); }
    // The engine's current context; null without an engine.
    virtual QScriptContext* context() const
    {
        QScriptEngine* e = engine();
        return e ? e->currentContext() : nullptr;
    }
    virtual void setEngine(QScriptEngine* engine) { m_engine = engine; }

private:
    QPointer<QScriptEngine> m_engine;
};

template <typename T, typename Base>
class ObjectWrapperWithParameterizedScriptCtor : public ObjectWrapper<T, Base>
{
public:
    using ObjectWrapper<T, Base>::ObjectWrapper;

    static void registerPointerType(QScriptEngine& engine)
    {
        qScriptRegisterMetaType<T*>(&engine, &toScriptValue, &fromScriptValue, QScriptValue());
    }
    static QScriptValue toScriptValue(QScriptEngine* engine, T* const& object)
    {
        if (!object) {
            return engine->nullValue();
        }
        object->setEngine(engine);
        return engine->newQObject(object, QScriptEngine::AutoOwnership,
                                  QScriptEngine::PreferExistingWrapperObject);
    }
    static void fromScriptValue(const QScriptValue& value, T*& object)
    {
        object = qobject_cast<T*>(value.toQObject());
    }
};

template <typename T, typename Base>
class ObjectWrapperWithScriptCtor : public ObjectWrapperWithParameterizedScriptCtor<T, Base>
{
public:
    using ObjectWrapperWithParameterizedScriptCtor<T, Base>::ObjectWrapperWithParameterizedScriptCtor;

    // The class object of T: construct calls make the instances, T's enumerators are its properties.
    static QScriptValue classObject(QScriptEngine& engine, QScriptEngine::FunctionSignature construct)
    {
        return engine.newQMetaObject(&T::staticMetaObject, engine.newFunction(construct, 0));
    }
};

// The global object "qvne" of the engine, made when it is missing.
inline QScriptValue namespaceObject(QScriptEngine& engine)
{
    QScriptValue global = engine.globalObject();
    QScriptValue qvne = global.property(QStringLiteral("qvne"));
    if (!qvne.isObject()) {
        qvne = engine.newObject();
        global.setProperty(QStringLiteral("qvne"), qvne);
    }
    return qvne;
}

} // namespace qvne::js
