<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>frmMain</name>
    <message>
        <source>TQM8LK 调试软件</source>
        <translation>TQM8LK Setup Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>PC端停止位不支持1.5位</source>
        <translation>The PC side does not support 1.5 stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Auto detect</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the serial port first</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
</source>
        <translation>This tool does not support 43000 baud<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>串口打开失败!</source>
        <translation>Failed to open the serial port!</translation>
    </message>
    <message>
        <source>不支持该波特率!</source>
        <translation>This baud rate is not supported!</translation>
    </message>
    <message>
        <source>串口已断开!</source>
        <translation>The serial port was disconnected!</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址，广播请用0</source>
        <translation>Station address of the device to set up; 0 for broadcast</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>Unsupported</translation>
    </message>
    <message>
        <source>修改后需要重启</source>
        <translation>Takes effect after a restart</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试,修改后需要重启</source>
        <translation>The PC side does not support 1.5: test with 2 stop bits. Takes effect after a restart</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset comms</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 s after the module powers up, resets baud rate, parity, stop bits and station address to 9600, 8 N 1, 1</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Range -12.8 to 12.7</translation>
    </message>
    <message>
        <source>温度更新时间(秒）</source>
        <translation>Update time (s)</translation>
    </message>
    <message>
        <source>自动发送时间间隔（S）</source>
        <translation>Auto-send interval (s)</translation>
    </message>
    <message>
        <source>为0时关闭自动发送功能</source>
        <translation>0 turns auto-send off</translation>
    </message>
    <message>
        <source>通信LED闪模式设置</source>
        <translation>Comm. LED blink mode</translation>
    </message>
    <message>
        <source>模式1</source>
        <translation>Mode 1</translation>
    </message>
    <message>
        <source>模式2</source>
        <translation>Mode 2</translation>
    </message>
    <message>
        <source>模式1为收到数据就闪，模式2为收到正确数据才闪</source>
        <translation>Mode 1 blinks on any data received, mode 2 only on valid data</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>随机ID，会重复</source>
        <translation>Random ID, may repeat</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>LED灯设置</source>
        <translation>LED</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>Auto-send</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>Auto-send protocol</translation>
    </message>
    <message>
        <source>协议1</source>
        <translation>Protocol 1</translation>
    </message>
    <message>
        <source>协议2</source>
        <translation>Protocol 2</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Select an entry first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请输入有效数字!</source>
        <translation>Enter a valid number!</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset done</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The serial port is not open!</translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Detection started: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, </source>
        <translation>Detection finished: COM-%1, baud rate = %2, </translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>communication OK</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>communication timed out</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Detection complete!</translation>
    </message>
</context>
<context>
    <name>frmMain/Frame4</name>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>frmMain/Frame6</name>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>frmMain/Frame9</name>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>TQM8LK 温度变送模块调试软件 Morvane</source>
        <translation>TQM8LK Temperature Transmitter Setup Tool Morvane</translation>
    </message>
    <message>
        <source>温度变送模块</source>
        <translation>Temp. transmitter</translation>
    </message>
    <message>
        <source>调试软件</source>
        <translation>Setup tool</translation>
    </message>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
</context>
</TS>
