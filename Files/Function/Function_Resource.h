// The resource family's registrar: the built-ins that inspect and change resources at run time.
#pragma once

void Function_Resource_Init();
