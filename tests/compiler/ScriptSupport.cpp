// The script engine tests' helpers (stand-in instances, consoles, the virtual machine fixture), built into
// this suite as well.
#include "script/ScriptTestSupport.cpp"
#include "script/VMFixture.cpp"
