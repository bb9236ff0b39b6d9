#!/usr/bin/python3
# A real input method for the desktop tests: an IBus engine that, as an
# input method does, takes keys from the program through the IBus daemon
# and commits text to it. F2 to F5 commit the texts below; every other key
# goes on to the program as typed. Run with the daemon's address in
# IBUS_ADDRESS; prints "ready" once it is the daemon's engine.
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, GObject, IBus  # noqa: E402

COMMITS = {
    IBus.KEY_F2: "1,234.5",  # both separators, as pasted
    IBus.KEY_F3: "\u0661\u0662\u066b\u0665",  # Arabic-Indic 12.5
    IBus.KEY_F4: "\u0665",  # one character: a key typed through it
    IBus.KEY_F5: "\u007f",  # a control character: enters nothing
}


class Engine(IBus.Engine):
    __gtype_name__ = "ValdrixTestEngine"

    def do_process_key_event(self, keyval, keycode, state):
        if state & IBus.ModifierType.RELEASE_MASK:
            return keyval in COMMITS
        text = COMMITS.get(keyval)
        if text is None:
            return False
        self.commit_text(IBus.Text.new_from_string(text))
        return True


def main():
    IBus.init()
    bus = IBus.Bus()
    if not bus.is_connected():
        print("no IBus daemon", flush=True)
        return 1
    factory = IBus.Factory.new(bus.get_connection())
    factory.add_engine("valdrix-test", GObject.type_from_name("ValdrixTestEngine"))
    component = IBus.Component(
        name="org.valdrix.TestEngine",
        description="Valdrix desktop tests",
        version="1",
        license="",
        author="",
        homepage="",
        command_line="",
        textdomain="",
    )
    component.add_engine(
        IBus.EngineDesc(
            name="valdrix-test",
            longname="Valdrix test",
            description="",
            language="en",
            license="",
            author="",
            icon="",
            layout="us",
        )
    )
    bus.register_component(component)
    loop = GLib.MainLoop()
    status = [0]

    # The daemon makes the engine through the factory, which answers from
    # the main loop: the engine is set without waiting in it.
    def engine_set(source, result, _data):
        try:
            ok = source.set_global_engine_async_finish(result)
        except GLib.Error as error:
            ok = False
            print(error.message, file=sys.stderr, flush=True)
        if not ok:
            print("the engine could not be set", flush=True)
            status[0] = 1
            loop.quit()
            return
        print("ready", flush=True)

    bus.set_global_engine_async("valdrix-test", 30000, None, engine_set, None)
    loop.run()
    return status[0]


if __name__ == "__main__":
    sys.exit(main())
